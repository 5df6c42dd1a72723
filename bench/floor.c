/* The floor of a tarvex run: the same reads and writes with nothing made of
 * them. For each job it reads the definition file and the registry file
 * whole, writes a header and a source of the sizes tarvex writes, and one
 * trace line to standard error.
 *
 *   floor [-r] DEFINITION REGISTRY HEADER HSIZE SOURCE CSIZE
 *   floor [-r] -l LIST
 *
 * A LIST holds one job per line, the same six fields separated by spaces;
 * all its jobs run in one process, as tarvex runs all its files. A registry
 * named by the job before is not read again, and "-" reads none.
 *
 * Each output is truncated and written in place, which is the least that
 * writing the bytes can cost. With -r each is written to a new file beside
 * it and renamed over it instead, as a writer that never leaves a cut-short
 * output must: the least that replacing the file whole costs. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int renaming;

static void die(const char* what, const char* path) {
  fprintf(stderr, "floor: %s %s\n", what, path);
  exit(1);
}

/* Reads a whole file into *buf, which grows as needed; returns its size. */
static size_t read_file(const char* path, char** buf, size_t* cap) {
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) die("cannot open", path);
  size_t size = (size_t)st.st_size;
  if (size + 1 > *cap) {
    *cap = size + 1;
    *buf = realloc(*buf, *cap);
    if (!*buf) die("out of memory for", path);
  }
  size_t got = 0;
  ssize_t n;
  while (got < size && (n = read(fd, *buf + got, size - got)) > 0)
    got += (size_t)n;
  close(fd);
  if (got != size) die("cannot read", path);
  return size;
}

/* Writes `size` bytes made of the input repeated, in one write. */
static void write_file(const char* path, size_t size, const char* in,
                       size_t in_size, char** buf, size_t* cap) {
  if (size > *cap) {
    *cap = size;
    *buf = realloc(*buf, *cap);
    if (!*buf) die("out of memory for", path);
  }
  for (size_t done = 0; done < size && in_size > 0;) {
    size_t n = size - done < in_size ? size - done : in_size;
    memcpy(*buf + done, in, n);
    done += n;
  }
  char temp[4096];
  if (snprintf(temp, sizeof temp, "%s.floor-new", path) >= (int)sizeof temp)
    die("path too long:", path);
  const char* to = renaming ? temp : path;
  int fd = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) die("cannot create", to);
  if (write(fd, *buf, size) != (ssize_t)size || close(fd) != 0)
    die("cannot write", to);
  if (renaming && rename(temp, path) != 0) die("cannot rename", temp);
}

struct buffers {
  char* in;
  size_t in_cap;
  char* reg;
  size_t reg_cap;
  char* out;
  size_t out_cap;
  char last_registry[4096];
};

static void run_job(char** f, struct buffers* b) {
  size_t in_size = read_file(f[0], &b->in, &b->in_cap);
  if (strcmp(f[1], "-") != 0 && strcmp(f[1], b->last_registry) != 0) {
    read_file(f[1], &b->reg, &b->reg_cap);
    snprintf(b->last_registry, sizeof b->last_registry, "%s", f[1]);
  }
  write_file(f[2], strtoul(f[3], NULL, 10), b->in, in_size, &b->out,
             &b->out_cap);
  write_file(f[4], strtoul(f[5], NULL, 10), b->in, in_size, &b->out,
             &b->out_cap);
  fprintf(stderr, "floor> %s\n", f[0]);
}

static void run_list(const char* path, struct buffers* b) {
  FILE* list = fopen(path, "r");
  if (!list) die("cannot open", path);
  char line[8192];
  while (fgets(line, sizeof line, list)) {
    char* f[6];
    int n = 0;
    for (char* tok = strtok(line, " \n"); tok && n < 6;
         tok = strtok(NULL, " \n"))
      f[n++] = tok;
    if (n != 6) die("not six fields in", path);
    run_job(f, b);
  }
  fclose(list);
}

int main(int argc, char** argv) {
  static struct buffers b;
  /* Standard error is line-buffered, as in tarvex. */
  setvbuf(stderr, NULL, _IOLBF, BUFSIZ);
  if (argc > 1 && strcmp(argv[1], "-r") == 0) {
    renaming = 1;
    --argc;
    ++argv;
  }
  if (argc == 3 && strcmp(argv[1], "-l") == 0)
    run_list(argv[2], &b);
  else if (argc == 7)
    run_job(argv + 1, &b);
  else
    die("usage:", "floor [-r] DEF REG H HSIZE C CSIZE | floor [-r] -l LIST");
  return 0;
}
