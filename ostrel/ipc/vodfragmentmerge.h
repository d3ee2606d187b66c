#ifndef VODFRAGMENTMERGE_H
#define VODFRAGMENTMERGE_H

// Joins the recorded spans of a day query into the spans the playback
// timeline shows. The spans are put in order of their begin first (a camera
// may answer them in any order), then walked once on whole seconds: a span
// that begins no later than the current one ends joins it, a later one
// starts the next. Spans that touch are joined.

#include <QList>

#include "core_base/devicerecords.h"

QList<VodFragment> mergeVodFragments(const QList<VodFragment> &fragments);

#endif  // VODFRAGMENTMERGE_H
