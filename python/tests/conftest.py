"""What the tests share: the package under test, icvconv as the module's
own result, the corpora, and bounded, repeatable hypothesis runs."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest
from hypothesis import HealthCheck, settings

import wuk_iconv  # noqa: F401  (registers the codecs)

# Every run the same and a few seconds long: a fixed search, no example
# database written beside the tree.
settings.register_profile(
    "bounded",
    derandomize=True,
    database=None,
    deadline=None,
    max_examples=150,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)
settings.load_profile("bounded")

SOURCE_DIR = Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE_DIR / "examples"
EDICT = Path("/usr/share/edict/edict")


def icvconv_path():
    path = os.environ.get("WUK_ICVCONV")
    if path:
        return path
    built = SOURCE_DIR / "build" / "native" / "cli" / "icvconv"
    return str(built) if built.exists() else shutil.which("icvconv")


class Icvconv:
    """icvconv run on bytes: its UTF-16LE output decoded, its exit status
    and its messages."""

    def __init__(self, path):
        self.path = path

    def run(self, data: bytes, *options: str, path=None):
        args = [self.path, *options]
        if path is not None:
            args.append(str(path))
        done = subprocess.run(args, input=None if path is not None else data, capture_output=True, check=False)
        return done.stdout.decode("utf-16-le"), done.returncode, done.stderr.decode("utf-8", "replace")


def irreversible(message: str) -> int:
    """The module's count of unmapped characters and replacements in the
    --stats report."""
    found = re.search(r"irreversible conversions \(unmapped characters and replacements\): (\d+)", message)
    assert found, message
    return int(found.group(1))


@pytest.fixture(scope="session")
def icvconv():
    path = icvconv_path()
    if not path:
        pytest.fail("icvconv not found: set WUK_ICVCONV")
    return Icvconv(path)
