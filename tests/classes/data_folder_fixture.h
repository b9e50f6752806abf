// A fresh data folder with every box open and attached, as start-up leaves
// it, for tests of the services.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "../store/test_support.h"
#include "classes/common/variables.h"

namespace ordavo::testing {

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = openDataStore(dir.path() + "/velmora", [this](const std::string& l) { log.push_back(l); });
    Variables::attach(store.get());
  }
  void TearDown() override {
    Variables::attach(nullptr);
    store.reset();
  }

  TempDir dir;
  std::vector<std::string> log;
  std::unique_ptr<store::Store> store;
};

}  // namespace ordavo::testing
