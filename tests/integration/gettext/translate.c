/* The plain translator: each text looked up in the domain as it is. */
static const char *translate(long code, const char *text, void *domain) {
  (void)code;
  return dgettext((const char *)domain, text);
}
