# Shared by scripts/cluster and bench/service/run: a PostgreSQL server of our own, reached over a
# Unix socket in its own directory, so that it takes no TCP port. Source it.

pg_bin=$(pg_config --bindir)

# pg_as_server PROGRAM ARGS...: runs a PostgreSQL program as the postgres system user when we are
# root, since the server refuses to run as root.
pg_as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        (cd / && runuser -u postgres -- "$@")
    else
        "$@"
    fi
}

# pg_start DIR: makes a cluster in DIR/data unless one is there, starts it and makes the database
# karvel. Sets pg_uri, the URI for karvel-service --db.
pg_start() {
    local dir
    dir=$(mkdir -p "$1" && cd "$1" && pwd)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    if [ ! -f "$dir/data/PG_VERSION" ]; then
        pg_as_server "$pg_bin/initdb" -D "$dir/data" -U karvel -A trust -E UTF8 >"$dir/initdb.log"
    fi
    pg_as_server "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-k $dir -c listen_addresses=''" start >/dev/null
    "$pg_bin/psql" -h "$dir" -U karvel -d postgres -tAc \
        "SELECT 1 FROM pg_database WHERE datname = 'karvel'" | grep -q 1 ||
        "$pg_bin/createdb" -h "$dir" -U karvel karvel
    pg_uri="postgresql:///karvel?host=$dir&user=karvel"
}

# pg_stop DIR: a fast shutdown: sessions end, committed work stays.
pg_stop() {
    pg_as_server "$pg_bin/pg_ctl" -D "$1/data" -m fast -w stop >/dev/null 2>&1 || true
}
