// On Windows this makes later headers define their keys. Here they are constants anyway.
#pragma once
