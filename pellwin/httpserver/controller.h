// Controllers: one object per request, made by its route's factory; the
// method of the request picks the member function. A method the controller
// does not override answers 405 "Method Not Allowed".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "httpserver/context.h"

namespace pellwin::httpserver {

class Controller {
public:
    virtual ~Controller() = default;

    virtual void Get() { notAllowed(); }
    virtual void Post() { notAllowed(); }
    virtual void Put() { notAllowed(); }
    virtual void Delete() { notAllowed(); }
    virtual void Patch() { notAllowed(); }
    virtual void Head() { notAllowed(); }
    virtual void Options() { notAllowed(); }

    HttpContext* Ctx = nullptr;
    // The template rendered when the controller writes nothing and the
    // settings render automatically; relative to the views folder.
    std::string TplName;
    bool MethodMissing() const { return missing_; }

private:
    void notAllowed() { missing_ = true; }
    bool missing_ = false;
};

using ControllerFactory = std::function<std::unique_ptr<Controller>()>;

template <class C>
ControllerFactory Make() {
    return [] { return std::make_unique<C>(); };
}

}  // namespace pellwin::httpserver
