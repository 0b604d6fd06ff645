#pragma once

#include <gtest/gtest.h>
#include <string>

namespace conversiontest {

// Names each case of a parametrised table by its `name` member.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case> &parameter) const {
    return parameter.param.name;
  }
};

} // namespace conversiontest
