#include "logincodec.h"

#include "jsoncolumn.h"

namespace logincodec {

bool encode(const LoginOthers &others, QString &out)
{
    jsoncolumn::ObjectWriter writer;
    writer.addBool("RemembAutoLogin", others.RemembAutoLogin);
    return writer.print(out);
}

LoginOthers decodeOthers(const QString &text)
{
    LoginOthers others;
    jsoncolumn::ObjectReader::parse(text).readBool("RemembAutoLogin", others.RemembAutoLogin);
    return others;
}

}  // namespace logincodec
