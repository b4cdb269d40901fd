#include "forms/Program.h"

int main(int argc, char** argv) { return forms::RunMainProgram(argc, argv); }
