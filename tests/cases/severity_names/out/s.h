#ifndef s_H
#define s_H
/*
* s.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** S facility *****
 */

extern void S_errinit();

#define S_FACILITY		1
#define S_FIRSTERROR		4096
#define S_F		4096
#define S_E		4097
#define S_W		4098
#define S_I		4099
#define S_N		4100
#define S_S		4101
#define S_Z		4102
#define S_L		4103
#define S_LAST_ERROR		4103
#endif
