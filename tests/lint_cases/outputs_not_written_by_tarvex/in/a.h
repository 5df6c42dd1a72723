/* my own header */
#define A 1
