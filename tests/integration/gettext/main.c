/* Reports each error of the Shop facility through a translator over
   dgettext, in the locale the environment names, with the catalogues in
   the folder given as its argument. */
#include <libintl.h>
#include <locale.h>
#include <stdio.h>

#include "errors.h"
#include "shop.h"

static const char *translate(long code, const char *text, void *domain) {
  (void)code;
  return dgettext((const char *)domain, text);
}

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
  errfac_report(stdout, "shop", SHOP_NOSTOCK, "Mehl");
  errfac_report(stdout, "shop", SHOP_FEW, 3, "Zucker");
  errfac_report(stdout, "shop", SHOP_ORDER, 42);
  errfac_report(stdout, "shop", SHOP_CLOSED);
  return 0;
}
