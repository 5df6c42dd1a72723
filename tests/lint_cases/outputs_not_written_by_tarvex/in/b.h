#ifndef b_H
#define b_H
/*
* b.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** B facility *****
 */

extern void B_errinit();

#define B_FACILITY		2
#define B_FIRSTERROR		8192
#define B_X		8192
#define B_LAST_ERROR		8192
#endif
