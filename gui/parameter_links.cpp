/*
 * Keeps (parameter, listener) pairs with a live flag; attach and detach walk every pair only when
 * the flag differs, so a repeated call changes nothing.
 */
#include "gui/parameter_links.h"

namespace norix {

void ParameterLinks::add(Parameter& parameter, IParameterListener& listener)
{
    links_.push({&parameter, &listener});
    if (live_)
        parameter.attachListener(listener);
}

void ParameterLinks::attach()
{
    if (live_)
        return;
    live_ = true;
    for (const Link& link : links_)
        link.parameter->attachListener(*link.listener);
}

void ParameterLinks::detach()
{
    if (!live_)
        return;
    live_ = false;
    for (const Link& link : links_)
        link.parameter->detachListener(*link.listener);
}

} // namespace norix
