#ifndef CLIENTSTYLE_H
#define CLIENTSTYLE_H

// The client's style sheet on the test's application, as the running client
// has it (for screenshots); false when the resource cannot be read.
bool loadClientStyle();

#endif  // CLIENTSTYLE_H
