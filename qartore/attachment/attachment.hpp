// Attached objects and attachment layers: a picture a figure holds at a mount
// point. The module's parts, one header each:
//   object_types.hpp      `object.asset`, `object.variant`, their registration
//   attached_object.hpp   a loaded object, its variants and their rendering
//   cache.hpp             manifests by path, loaded once per key
//   layers.hpp            composing the pictures around a base picture
#pragma once

#include "qartore/attachment/attached_object.hpp"
#include "qartore/attachment/cache.hpp"
#include "qartore/attachment/layers.hpp"
#include "qartore/attachment/object_types.hpp"
