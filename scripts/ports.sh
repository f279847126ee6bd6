# shellcheck shell=bash disable=SC2034
# FerryLink's ports, sourced by the scripts that look for a running copy or keep away from one:
# the program binds the first free port from FERRY_FIRST_PORT, trying FERRY_PORT_TRIES of them.
# The program's own definitions are DEFAULT_PORT (core/session.h) and PORT_TRIES
# (server/listener.h); the Python tests take them from tests/e2e/ferry_e2e.py.
FERRY_FIRST_PORT=9877
FERRY_PORT_TRIES=100
FERRY_LAST_PORT=$((FERRY_FIRST_PORT + FERRY_PORT_TRIES - 1))
