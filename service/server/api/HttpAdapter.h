#pragma once

#include "ApiRouter.h"
#include "HttpMessage.h"
#include "Reply.h"

namespace karvel::service::server {

// The router as the HTTP server's handlers: a Reply becomes an HttpResponse, whose cause for a
// 5xx is the reply's message.
HttpResponse toHttpResponse(const Reply& reply);
RequestHandler requestHandler(ApiRouter& router);
MemoryHandler memoryHandler(ApiRouter& router);

}  // namespace karvel::service::server
