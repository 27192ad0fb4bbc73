#pragma once

#include "cloud/TQorNextResponse.h"

// The logout answer: success and message only.
class TClientResponse : public TQorNextResponse
{
public:
    explicit TClientResponse(const QByteArray& jsonObjectString) : TQorNextResponse(jsonObjectString) {}
};
