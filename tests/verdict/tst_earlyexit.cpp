// SPDX-License-Identifier: MIT
// A doctest program whose second case ends the process with code 0 before doctest prints its
// totals, as the immediate exit would if a test reached it: doctest-verdict.sh must fail it.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest.h>

#include <cstdlib>

TEST_CASE("a case that passes")
{
    CHECK(1 + 1 == 2);
}

TEST_CASE("a case that ends the process with code 0")
{
    std::_Exit(0);
}
