// A library that the LoadLibrary tests load.
extern "C" int KernelTestAnswer() { return 42; }
