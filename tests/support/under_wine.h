// Whether a Windows test program runs under wine, where some system behaviour differs from
// Windows (certificate errors, system texts). Windows build only.
#pragma once

namespace testing_support {

bool UnderWine();

}  // namespace testing_support
