#pragma once
// Whether a camera's reply is a SOAP Fault. Cameras answer some refusals
// with status 200 and a Fault envelope; such a reply is a failure, not data.
#include <QByteArray>
#include <QString>

#include "core_base/cordan_global.h"

struct OnvifSoapFault {
    QString code;    // the most specific code value, such as "ter:NotAuthorized"
    QString reason;  // the first reason text
};

namespace OnvifSoap {

// True when `body` is an envelope (SOAP 1.2 or 1.1) whose body holds a
// Fault; `fault` then carries its code and reason. Anything else, well-formed
// or not, is no fault.
CORDAN_EXPORT bool readFault(const QByteArray& body, OnvifSoapFault* fault);

}  // namespace OnvifSoap
