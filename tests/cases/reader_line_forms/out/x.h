#ifndef x_H
#define x_H
/*
* x.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** Lines facility *****
 */

extern void L_errinit();

#define L_FACILITY		2
#define L_FIRSTERROR		8192
#define L_A		8192
#define L_B		8193
#define L_C		8194
#define L_D		8195
#define L_E		8196
#define L_LAST_ERROR		8196
#endif
