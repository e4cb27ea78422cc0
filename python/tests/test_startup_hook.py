"""The codecs in every interpreter where the package is installed, with no
import: an environment whose site-packages holds wuk_iconv.pth (and a path
file to the package under test) gives the codecs to a fresh interpreter,
to multiprocessing's spawned workers and to a Dask LocalCluster's worker
processes, and the package is imported only when a codec is looked up."""

import os
import subprocess
import sys
import sysconfig
import textwrap
from pathlib import Path

import pytest

PACKAGE_PARENT = Path(__import__("wuk_iconv").__file__).resolve().parents[1]
TEXT = "あいう漢字\nかな abc\n".encode("euc_jp") * 3


@pytest.fixture(scope="module")
def environment(tmp_path_factory):
    """A virtual environment over the system's packages with the package's
    start-up hook installed: its interpreter."""
    root = tmp_path_factory.mktemp("venv")
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages", str(root)], check=True)
    python = root / "bin" / "python"
    purelib = subprocess.run([str(python), "-c", "import sysconfig; print(sysconfig.get_paths()['purelib'])"],
                             check=True, capture_output=True, text=True).stdout.strip()
    # Read before wuk_iconv.pth (in name order): the package under test.
    Path(purelib, "build_tree.pth").write_text(f"{PACKAGE_PARENT}\n")
    Path(purelib, "wuk_iconv.pth").write_bytes((PACKAGE_PARENT / "wuk_iconv.pth").read_bytes())
    return python


def run(python, script, *args, **env):
    environ = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environ.update(env)
    done = subprocess.run([str(python), "-c", textwrap.dedent(script), *map(str, args)], env=environ,
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_lookup_imports_the_package(environment):
    out = run(environment, """
        import codecs, sys
        assert "wuk_iconv" not in sys.modules and "wuk_iconv_search" in sys.modules
        assert codecs.lookup("utf-8") and "wuk_iconv" not in sys.modules
        print(b"\\xa4\\xa2\\xad\\xa1".decode("EUC-JP-WUK"), "wuk_iconv" in sys.modules)
    """)
    assert out == "あ① True\n"


def test_spawned_workers(environment, tmp_path):
    script = tmp_path / "spawned.py"
    script.write_text(textwrap.dedent("""
        import multiprocessing, sys

        def decode(data):
            return data.decode("euc-jp-wuk")

        if __name__ == "__main__":
            with multiprocessing.get_context("spawn").Pool(2) as pool:
                print("".join(pool.map(decode, [b"\\xa4\\xa2", b"\\xad\\xa1"] * 4)))
    """))
    done = subprocess.run([str(environment), str(script)], capture_output=True, text=True, timeout=240,
                          env={k: v for k, v in os.environ.items() if k != "PYTHONPATH"})
    assert done.returncode == 0, done.stderr
    assert done.stdout == "あ①" * 4 + "\n"


def test_dask_workers(environment, tmp_path):
    pytest.importorskip("distributed")
    paths = []
    for i in range(4):
        path = tmp_path / f"part{i}.eucjp"
        path.write_bytes(TEXT)
        paths.append(str(path))
    out = run(environment, """
        import sys
        import dask.bag
        from distributed import Client, LocalCluster

        if __name__ == "__main__":
            with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \\
                    Client(cluster) as client:
                lines = dask.bag.read_text(sys.argv[1:], encoding="euc-jp-wuk").compute()
            print(len(lines), lines[0], end="")
    """, *paths)
    expected = TEXT.decode("euc_jp").splitlines(keepends=True)
    assert out == f"{len(expected) * 4} {expected[0]}"
