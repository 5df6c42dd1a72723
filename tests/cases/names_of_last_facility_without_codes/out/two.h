#ifndef two_H
#define two_H
/*
* two.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** First facility *****
 */

extern void A_errinit();

#define A_FACILITY		6
#define A_FIRSTERROR		24576
#define A_ONE		24576
#ifndef two_H
#define two_H
/*
* two.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** Second facility *****
 */

extern void B_errinit();

#define B_FACILITY		7
#define B_FIRSTERROR		28672
#define B_LAST_ERROR		28671
#endif
