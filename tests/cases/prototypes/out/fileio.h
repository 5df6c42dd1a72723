#ifndef fileio_H
#define fileio_H
/*
* fileio.h
* C include file created by tarvex utility.  DO NOT EDIT!
*/
/*
 *     ***** FileIO facility *****
 */

#ifdef __cplusplus
extern "C" {
#endif
void FIO_errinit(void);
#ifdef __cplusplus
}
#endif

#define FIO_FACILITY		3
#define FIO_FIRSTERROR		12288
#define FIO_NOTFOUND		12288
#define FIO_BADMODE		12289
#define FIO_SHORTREAD		12290
#define FIO_LAST_ERROR		12290
#endif
