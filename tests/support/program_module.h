// A fixture with the program's compiled resources registered as the one module, for tests
// of what reads them. Header-only.
#pragma once

#include <gtest/gtest.h>

#include "platform/res/res_internal.h"

namespace qv::test {

class ProgramModule : public testing::Test {
protected:
    void SetUp() override {
        qv::res::ResetState();
        module = qv::res::RegisterModule(qv_resource_data, qv_resource_size);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { qv::res::ResetState(); }

    HINSTANCE module = nullptr;
};

}  // namespace qv::test
