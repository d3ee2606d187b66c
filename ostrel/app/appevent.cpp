#include "appevent.h"

#include "helper/sharedinstance.h"

AppEvent *AppEvent::Instance()
{
    return varnel::SharedInstance<AppEvent>::get();
}
