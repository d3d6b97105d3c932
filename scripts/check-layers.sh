#!/usr/bin/env bash
# Fails on any #include that reaches up or sideways in the layer order of scripts/layers.txt.
exec python3 "$(dirname "$0")/check-layers.py" "$@"
