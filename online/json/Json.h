#pragma once
// The JSON library: values and their pool, casts, parser and writer.

#include "json/Cast.h"
#include "json/Marshaller.h"
#include "json/Pool.h"
#include "json/Unmarshaller.h"
#include "json/Value.h"
