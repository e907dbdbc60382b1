#ifndef TSXBENCH_BENCHREQUESTS_H
#define TSXBENCH_BENCHREQUESTS_H

// Single requests through the library's senders, as its commands send them, on the line
// the facade has open. Each is true when the request was answered.

namespace tsxbench {

bool ecrIdRequest();
bool deviceInfoRequest();
bool downloadBlockRequest();

} // namespace tsxbench

#endif // TSXBENCH_BENCHREQUESTS_H
