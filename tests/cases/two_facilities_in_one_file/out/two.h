#ifndef two_H
#define two_H
/*
* two.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** One facility *****
 */

extern void O_errinit();

#define O_FACILITY		1
#define O_FIRSTERROR		4096
#define O_A		4096
#ifndef two_H
#define two_H
/*
* two.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** Two facility *****
 */

extern void T_errinit();

#define T_FACILITY		2
#define T_FIRSTERROR		8192
#define T_B		8192
#define T_LAST_ERROR		8192
#endif
