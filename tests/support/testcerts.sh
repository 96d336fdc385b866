#!/bin/sh
# SPDX-License-Identifier: MIT
# A certificate authority of the test's own and a server certificate for
# 127.0.0.1 signed by it, in FOLDER: ca.pem, server.pem, server.key.
#
#   testcerts.sh FOLDER
set -eu
cd "$1"
curve="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
# shellcheck disable=SC2086
openssl req -x509 $curve -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Zentiro Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
# shellcheck disable=SC2086
openssl req $curve -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
    -extfile server.ext 2>/dev/null
