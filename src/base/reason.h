#pragma once
// The words for why a system call failed, whatever the ANSI code page. On Windows the C++ runtime
// says a system error (std::system_category) through FormatMessageA, in the ANSI code page: UTF-8
// only where the manifest's activeCodePage takes effect (Windows 10 version 1903 and later), on a
// Russian PC before that CP1251, which no UTF-8 text of the program may carry. The generic condition
// of the same error is told by the C runtime's strerror, plain ASCII everywhere.

#include <string>
#include <system_error>

namespace tavo {

// The generic condition's words where the error has one (natively the same words as
// ec.message()); otherwise the category's name and the number ("system error 1224").
std::string reasonText(const std::error_code& ec);

}  // namespace tavo
