/* Reports the Shop facility's errors through translate(), in the locale the
   environment names, with the catalogues in the folder given as its
   argument. The fixture gettext has translate.c over dgettext; the fixture
   gettext_context takes the README's, and has two codes of one text. */
#include <libintl.h>
#include <locale.h>
#include <stdio.h>

#include "errors.h"
#include "shop.h"

#include "translate.c"

int main(int argc, char **argv) {
  static char domain[] = "shop";
  if (argc != 2) {
    fputs("usage: main LOCALEDIR\n", stderr);
    return 2;
  }
  if (setlocale(LC_ALL, "") == NULL) {
    fputs("shop: the locale of the environment is not there\n", stderr);
    return 1;
  }
  if (bindtextdomain(domain, argv[1]) == NULL) return 1;
  SHOP_errinit();
  errfac_set_translator(translate, domain);
#ifdef SHOP_NOCART
  errfac_report(stdout, "shop", SHOP_NOCART, "cart.txt");
  errfac_report(stdout, "shop", SHOP_NOSTOCK, "stock.txt");
#else
  errfac_report(stdout, "shop", SHOP_NOSTOCK, "Mehl");
  errfac_report(stdout, "shop", SHOP_FEW, 3, "Zucker");
#endif
  errfac_report(stdout, "shop", SHOP_ORDER, 42);
  errfac_report(stdout, "shop", SHOP_CLOSED);
  return 0;
}
