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

#define M_FACILITY		7
#define M_FIRSTERROR		28672
#define M_LAST_ERROR		28671
#endif
