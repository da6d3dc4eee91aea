#include "app/zamrel_main.h"

int main(int argc, char** argv) { run_zamrel(argc, argv); }
