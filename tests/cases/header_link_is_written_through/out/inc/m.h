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

#define M_FACILITY		3
#define M_FIRSTERROR		12288
#define M_NOTFOUND		12288
#define M_LAST_ERROR		12288
#endif
