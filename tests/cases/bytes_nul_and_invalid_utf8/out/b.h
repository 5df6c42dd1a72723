#ifndef b_H
#define b_H
/*
* b.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** Bytesé facility *****
 */

extern void BÃ(_errinit();

#define BÃ(_FACILITY		2
#define BÃ(_FIRSTERROR		8192
#define BÃ(_Nÿþ		8192
#define BÃ(_TRUNC		8193
#define BÃ(_NUL		8194
#define BÃ(_À¯		8195
#define BÃ(_LAST_ERROR		8195
#endif
