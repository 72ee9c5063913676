// The log-on schemes a 401 answer offers in its WWW-Authenticate fields (RFC 9110 11.6.1), and the
// one the client answers with.
#pragma once

#include <functional>
#include <vector>

#include "update/http/http_transport.h"

namespace update {

// Every scheme the client knows among the answer's challenges, in the order offered; unknown
// schemes (Bearer, ...) are left out.
std::vector<AuthScheme> OfferedSchemes(const AnswerHead& head);

// The strongest offered scheme (Negotiate, NTLM, Digest, then Basic) that can_perform accepts;
// kNone when there is none.
AuthScheme StrongestScheme(const std::vector<AuthScheme>& offered,
                           const std::function<bool(AuthScheme)>& can_perform);

}  // namespace update
