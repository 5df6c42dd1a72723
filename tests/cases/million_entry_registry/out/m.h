#ifndef m_H
#define m_H
/*
* m.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** Wanted facility *****
 */

extern void W_errinit();

#define W_FACILITY		9
#define W_FIRSTERROR		36864
#define W_LAST_ERROR		36863
#endif
