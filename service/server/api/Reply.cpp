/*
 * Turns a Rejection into a Reply with its status and error body.
 */
#include "Reply.h"

#include "Refusals.h"

namespace karvel::service::server {

Reply rejection(const Rejection& why) {
    return Reply{why.status, errorJson(why.message)};
}

}  // namespace karvel::service::server
