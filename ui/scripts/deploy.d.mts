export interface DeployConfig {
  accountOrigin: string;
  accountPublicKey: string;
  accountFunction: string;
  releaseMirrorOrigin: string;
  imageOrigins: string[];
  updaterPublicKey: string;
}

export function deployConfigPath(): string;
export function readDeployConfig(path?: string): DeployConfig;
export function contentPolicy(ipcOrigin: string, config?: DeployConfig): string;
