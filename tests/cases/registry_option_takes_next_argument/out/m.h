#ifndef m_H
#define m_H
/*
* m.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** M facility *****
 */

extern void M_errinit();

#define M_FACILITY		1
#define M_FIRSTERROR		4096
#define M_LAST_ERROR		4095
#endif
