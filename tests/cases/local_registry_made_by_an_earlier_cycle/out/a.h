#ifndef a_H
#define a_H
/*
* a.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** A facility *****
 */

extern void A_errinit();

#define A_FACILITY		1
#define A_FIRSTERROR		4096
#define A_X		4096
#define A_LAST_ERROR		4096
#endif
