#include "qartore/json/value.hpp"
