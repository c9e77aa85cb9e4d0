// Names for the rows of a parameterised test: a row's `what`, letters and digits kept and
// everything else turned into '_' (the only characters a test name may hold).
#pragma once

#include <cctype>
#include <string>

namespace qv::test {

struct NameFromWhat {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name;
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    }
};

}  // namespace qv::test
