#pragma once

// A header that no library of its directory lists: the check cannot tell whose it is.
