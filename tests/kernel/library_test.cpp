/*
 * Checks loading, lookup and release of a small test library. The fixture points the layer's
 * library directory at KERNEL_TEST_DLL_DIR and puts the old one back afterwards, since the setting
 * outlives a single test. A successful load gives a handle above 32, while a failed one gives a
 * code from 1 to 32. Lookups need a handle to a library that is still loaded.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kernel/kernel_fixture.h"
#include "platform/internal/handles.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace {

class LibraryTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // Read before the next line replaces it.
    saved_ = layer::LibraryDirectory();
    layer::SetLibraryDirectory(KERNEL_TEST_DLL_DIR);
  }
  void TearDown() override {
    layer::SetLibraryDirectory(saved_);
    KernelTest::TearDown();
  }
  std::string saved_;
};

using AnswerFn = int (*)();

TEST_F(LibraryTest, LoadsNameDllFromTheLibraryDirectory) {
  HINSTANCE lib = LoadLibrary("KernelTest.DLL");
  ASSERT_GT(lib, 32);
  FARPROC f = GetProcAddress(lib, "KernelTestAnswer");
  ASSERT_NE(f, nullptr);
  // The generic pointer must be cast to the function's real signature before the call.
  EXPECT_EQ(ProcCast<AnswerFn>(f)(), 42);
  EXPECT_EQ(GetProcAddress(lib, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetProcAddress(lib, nullptr), nullptr);
  FreeLibrary(lib);
  EXPECT_EQ(GetProcAddress(lib, "KernelTestAnswer"), nullptr);
  EXPECT_EQ(layer::LiveHandles(layer::Kind::Library), 0);
}

TEST_F(LibraryTest, LoadingTwiceCountsReferences) {
  HINSTANCE a = LoadLibrary("kerneltest.dll");
  HINSTANCE b = LoadLibrary("kerneltest.dll");
  EXPECT_EQ(a, b);
  // Two loads share one handle, so the library stays usable until the second FreeLibrary.
  FreeLibrary(a);
  EXPECT_NE(GetProcAddress(b, "KernelTestAnswer"), nullptr);
  FreeLibrary(b);
  EXPECT_EQ(GetProcAddress(b, "KernelTestAnswer"), nullptr);
}

TEST_F(LibraryTest, RefusesAnythingButABareDllName) {
  // All but the last break the plain name.dll form; missing.dll is well formed but does not exist.
  const char* refused[] = {
      "",  ".dll", "kerneltest", "kerneltest.so", "libkerneltest.so",
      "dll/kerneltest.dll", "../dll/kerneltest.dll", "..kerneltest.dll",
      "sub\\kerneltest.dll", KERNEL_TEST_DLL_DIR "/libkerneltest.so",
      "/lib/x86_64-linux-gnu/libc.so.6", "missing.dll"};
  for (const char* name : refused) {
    HINSTANCE h = LoadLibrary(name);
    EXPECT_LE(h, 32) << name;
    EXPECT_GT(h, 0) << name;
  }
  EXPECT_EQ(LoadLibrary(nullptr), 2);
  // 2 is the classic file-not-found code.
  EXPECT_EQ(LoadLibrary("missing.dll"), 2);
}

TEST_F(LibraryTest, LooksNowhereElse) {
  // The library sits in the current directory, but the library directory is
  // elsewhere: it must not be found.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(KERNEL_TEST_DLL_DIR), 0);
  layer::SetLibraryDirectory("/nonexistent-fretmoor-libs");
  EXPECT_EQ(LoadLibrary("kerneltest.dll"), 2);
  layer::SetLibraryDirectory("");
  EXPECT_EQ(LoadLibrary("kerneltest.dll"), 2);
  // The working directory belongs to the whole process, so it must be put back for later tests.
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(LibraryTest, GetProcAddressNeedsALoadedLibrary) {
  EXPECT_EQ(GetProcAddress(0, "RegisterPenApp"), nullptr);
  HINSTANCE inst = layer::RegisterModule("M", nullptr, 0);
  // A registered module has a valid handle, but it is not a loaded library.
  EXPECT_EQ(GetProcAddress(inst, "KernelTestAnswer"), nullptr);
  HGLOBAL g = GlobalAlloc(GHND, 4);
  EXPECT_EQ(GetProcAddress(g, "KernelTestAnswer"), nullptr);
  FreeLibrary(g);  // not a library: ignored
  // The memory block must survive being passed to FreeLibrary.
  EXPECT_NE(GlobalSize(g), 0u);
  FreeLibrary(0);
}

}  // namespace
