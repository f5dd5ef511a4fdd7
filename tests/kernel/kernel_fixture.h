// Each kernel test starts from an empty handle table and no faults.
#pragma once

#include <gtest/gtest.h>

#include "platform/internal/init.h"

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layer::ShutdownKernel();
    layer::InitKernel();
  }
  void TearDown() override { layer::ShutdownKernel(); }
};
